# Stands in for the generator when the build found no python3.
message(FATAL_ERROR "make_skin: python3 is missing (Debian package python3)")
