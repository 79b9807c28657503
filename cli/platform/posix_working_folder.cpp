#include <fcntl.h>
#include <unistd.h>

#include "platform/held_folder.h"
#include "platform/posix_descriptor.h"
#include "platform/working_folder.h"

namespace ploverdane_cli {

struct WorkingFolderInside::Previous {
    Descriptor folder;
};

// O_PATH: the way back needs no right to read the working folder.
WorkingFolderInside::WorkingFolderInside(const HeldFolder& folder)
{
    Descriptor here(".", O_PATH | O_DIRECTORY);
    if (!here || ::fchdir(folder.descriptor()) != 0) return;
    previous_ = std::make_unique<Previous>(Previous{std::move(here)});
}

WorkingFolderInside::~WorkingFolderInside()
{
    if (previous_ && ::fchdir(previous_->folder.get()) != 0) {
        // The folder we came from is still open: fchdir to it fails only
        // on a broken descriptor, and there is nothing better to go to.
    }
}

bool workingFolderMoves() { return true; }

} // namespace ploverdane_cli
