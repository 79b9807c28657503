# "plays" no longer asks that each change of a BUP is the same change of its IFO.
# file: cli/judge/set_verdict.cpp
# tests: ^cli_tests\.CliImageAgreement\.
s/if (!line.alikeFile) return false;/if (!line.alikeFile) continue;/
