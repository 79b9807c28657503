# The patched copy never gets the replaced file's owner, even as root.
# file: cli/platform/posix_commit_folder.cpp
# tests: ^cli_tests\.CliPermission\.
s/\(::f\{0,1\}chown\)(/false \&\& \1(/
