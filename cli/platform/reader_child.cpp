/*
 * Keeps a StartedReader just long enough to get its one answer.
 */
#include "platform/reader_child.h"

namespace ploverdane_cli {

ReaderAnswer answerOfReader(ReaderWork work, const std::string& argument, const ReaderLimits& limits)
{
    return StartedReader(work, argument, limits).answer();
}

} // namespace ploverdane_cli
