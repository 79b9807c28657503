# A BUP that differs from its IFO in one byte outside the fixed fields is no longer named.
# file: cli/judge/bup_agreement.cpp
# tests: ^cli_image_tests\.CliJudge\.
s/if (bytes != 0) differences.push_back/if (bytes > 1) differences.push_back/
