// Forms at run time: shown, hidden, brought to the front and retitled as the
// goal-seeking cycle asks for fields; their completeness; the run-time
// commands Resume, Clear All, Form Select, Form Clear, Field Find and
// Calculate; and the clearing of the whole application.
#pragma once

#include <cstdint>
#include <string>

#include "model/core/moniker_heap.h"

namespace kw {

enum ShowState : unsigned { kShowHidden = 0, kShowGoal = 1, kShowPrompt = 2 };

// The title of the form by its state: " (Prompt)", " (Complete)" or " (Goal)" after its name.
std::string FormTitle(Moniker form);
void RetitleForm(Moniker form);
void FormShow(Moniker form, unsigned state);
void FormHide(Moniker form);

// A shown form's field controls (check items, buttons) and pictures.
void CreateFormControls(Moniker form);
void ReleaseFormControls(Moniker form);

// Recomputes the completeness of every form whose fields changed since it
// was last computed and retitles those that changed.
void UpdateFormCompleteness();
// The field changed on the form: its completeness is computed again at the
// next UpdateFormCompleteness. Null form: every form.
void FormCompletenessChanged(Moniker form);

void ShowShownForms();
void HideShownForms();
void FormMakeFirstCurrent();
Moniker FindShownFormWithField(Moniker field);
void GoToField(const char* name);
void HidePromptFormsBefore(Moniker form);
void TreesEvaluatePending();
Moniker FormByName(const char* name);
Moniker FieldByName(const char* name);
void ClearAllValues();
void ClearFormValues(Moniker form);

// After an application was read: the first form as goal, the trees
// evaluated, the first field to ask gets its editor.
void ShowOpenedApplication();

// Clears the whole application (File New, File Open, a failed read).
void NewApplication();
void FreeApplication();

// The run-time commands; each ends the editor first and reopens it after.
void CmdResume();
void CmdClearAll();
void CmdFormClear();
void CmdCalculate();
// Form Select and Field Find with the name the picker chose.
void FormSelectByName(const char* name);

}  // namespace kw
