# check --pack takes a set that plays with gaps as needing no fix.
# file: cli/judge/set_verdict.cpp
# tests: ^cli_tests\.(CliImageAgreement|CliCheck|CliReport)\.
s/return pack \&\& set.verdict == Verdict::PLAYS ? Verdict::NEEDS_FIX : set.verdict;/return pack \&\& set.verdict == Verdict::NEEDS_FIX ? Verdict::NEEDS_FIX : set.verdict;/
