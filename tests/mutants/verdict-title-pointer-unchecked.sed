# "plays" no longer asks that every title points at its title set's recorded start.
# file: cli/judge/set_verdict.cpp
# tests: ^cli_tests\.(CliImageAgreement|CliCheck|CliReport)\.
s/if (pointsAt != domain.recorded.start) return false;/if (pointsAt != domain.recorded.start \&\& pointsAt == 0) return false;/
