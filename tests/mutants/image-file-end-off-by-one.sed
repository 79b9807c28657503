# A file that ends one sector past the image's end is taken as whole.
# file: cli/image/image_layout.cpp
# tests: ^cli_image_tests\.CliImage\.
s/if (end <= image.sectorCount()) continue;/if (end <= image.sectorCount() + 1) continue;/
