# The folder is not synced between the BUPs' renames and the IFOs': a file system may keep an IFO's and lose its BUP's.
# file: cli/commit/commit.cpp
# tests: ^crash_tests\.Runs/PowerCut\..*/(stale|grown)([^_]|$)
/if (i == bupCount_ \&\& bupCount_ > 0) syncTheFolder();/d
