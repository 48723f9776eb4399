// The sample application LOAN: a small loan decision. The goal form "Loan"
// asks for the decision; its tree needs the purpose, the term, the amount
// and the income, which a prompt form "Applicant" asks for; the first
// payment's date follows the start date. Built through the application
// model, so that the project's own writer saves it as samples/LOAN.KWD.
#pragma once

namespace kwsample {

// Builds LOAN into the empty application (fonts from the font table, which
// must hold its default font).
void BuildLoanApplication();

}  // namespace kwsample
