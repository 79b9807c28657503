# A VOB file that is not whole sectors is measured rounded up, not refused.
# file: src/files/identification.cpp
# tests: ^reallocation_pass_tests\.|^files_|^robustness_host_tests\.
s/size > 0 \&\& size % SECTOR_BYTES == 0 \&\&/size > 0 \&\&/
s|return static_cast<uint32_t>(size / SECTOR_BYTES);|return static_cast<uint32_t>((size + SECTOR_BYTES - 1) / SECTOR_BYTES);|
