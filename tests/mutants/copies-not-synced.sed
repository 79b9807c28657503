# The patched copies are renamed into place without being synced first.
# file: cli/platform/posix_commit_folder.cpp
# tests: ^crash_tests\.
s/if (files\[i\] != nullptr \&\& ::fsync(files\[i\]->fd.get()) != 0) errors\[i\] = errno;/if (files[i] != nullptr \&\& false) errors[i] = errno;/
