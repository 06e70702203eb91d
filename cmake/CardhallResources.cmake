# Files under resources/ are compiled into the program (see tools/embed_resources.cmake once resources exist).
