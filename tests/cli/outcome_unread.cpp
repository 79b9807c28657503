// Compiled, never run. As it is, every outcome is read; with
// PLOVERDANE_DROP_OUTCOME or PLOVERDANE_DROP_OK one is left unread, which
// must not compile.
#include "base/outcome.h"

namespace {

ploverdane_cli::Outcome removeTheName() { return ploverdane_cli::Outcome::failed("No such file or directory"); }

} // namespace

int main()
{
#if defined(PLOVERDANE_DROP_OUTCOME)
    removeTheName();
#elif defined(PLOVERDANE_DROP_OK)
    removeTheName().ok();
#endif
    const ploverdane_cli::Outcome removed = removeTheName();
    return removed.ok() ? 0 : 1;
}
