/*
 * Leaves the working folder where it is: previous_ stays null, so moved() is false.
 */
#include "platform/working_folder.h"

namespace ploverdane_cli {

// The destructor below needs the complete type for its unique_ptr.
struct WorkingFolderInside::Previous {};

WorkingFolderInside::WorkingFolderInside(const HeldFolder&) {}

WorkingFolderInside::~WorkingFolderInside() = default;

bool workingFolderMoves() { return false; }

} // namespace ploverdane_cli
