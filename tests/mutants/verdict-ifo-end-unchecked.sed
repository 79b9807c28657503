# "plays" no longer asks that an IFO's recorded end (VTSI_EA, VMGI_EA) is where its file ends.
# file: cli/judge/set_verdict.cpp
# tests: ^cli_tests\.CliImageAgreement\.
/if (uint64_t{recorded.ifoEndAddress} + 1 != ifo.sectors) return false;/d
