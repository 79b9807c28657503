# The commit puts the IFOs in place before their BUPs: a power cut can leave an IFO new while its BUP is old.
# file: cli/commit/commit.cpp
# tests: ^crash_tests\.Runs/PowerCut\..*/(stale|grown)([^_]|$)
s/\.run(copiesOf(domains, \&DomainReplacement::bup), copiesOf(domains, \&DomainReplacement::ifo));/.run(copiesOf(domains, \&DomainReplacement::ifo), copiesOf(domains, \&DomainReplacement::bup));/
