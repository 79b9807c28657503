# The rollback puts the files back in the order they were replaced, BUPs before IFOs.
# file: cli/commit/commit.cpp
# tests: ^cli_tests\.CliCrash\.
s/for (size_t i = steps_.size(); i-- > 0 \&\& stuck.empty();) {/for (size_t i = 0; i < steps_.size() \&\& stuck.empty(); ++i) {/
