# A file that ends one sector past the image's end is taken as whole.
# file: cli/image/image_layout.cpp
# tests: ^cli_image_tests\.CliImage\.
s/if (file.sector + file.sectors() > image.sectorCount())/if (file.sector + file.sectors() > image.sectorCount() + 1)/
