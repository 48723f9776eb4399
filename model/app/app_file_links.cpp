/*
 * Holds the one table pointer through which the application file reaches the links, and frees the
 * chains passed between them.
 */
#include "model/app/app_file_links.h"

#include "model/values/circular_list.h"

namespace kw {

namespace {

const AppFileLinkOps* g_links = nullptr;

void FreeChain(Moniker chain, bool strings) {
  while (chain) {
    auto* node = static_cast<MonikerItemNode*>(MonikerPtr(chain));
    // Both are copied out first, because the node is freed before they are used.
    const Moniker next = node->mkNext, item = node->mkItem;
    MonikerFree(chain, sizeof(MonikerItemNode));
    // Field chains only refer to their fields, which must outlive the list.
    if (strings) MonikerStrFree(item);
    chain = next;
  }
}

}  // namespace

void SetAppFileLinkOps(const AppFileLinkOps* ops) { g_links = ops; }
const AppFileLinkOps* AppFileLinks() { return g_links; }

void FreeLinkColumnList(Moniker chain) { FreeChain(chain, true); }
void FreeLinkFieldList(Moniker chain) { FreeChain(chain, false); }

void FreeDdeItemPairs(DdeItemPair* pairs) {
  while (pairs) {
    DdeItemPair* next = pairs->pNext;
    LocalStrFree(pairs->pszItem);
    LocalFreeCounted(pairs, sizeof(DdeItemPair));
    pairs = next;
  }
}

}  // namespace kw
