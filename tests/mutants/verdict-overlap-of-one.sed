# "plays" lets a file start on the last sector of the one before it.
# file: cli/judge/set_verdict.cpp
# tests: ^cli_tests\.CliImageAgreement\.
s/if (start < cursor_) return false;/if (start + 1 < cursor_) return false;/
