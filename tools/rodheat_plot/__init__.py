"""rodheat-plot draws a rodheat result file as a picture: reading (the
file's rows), exact (the exact solution and --exact-table), figure (what
the picture shows, and its animation) and command (the command line)."""
