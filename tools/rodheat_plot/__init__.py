"""rodheat-plot: reading, exact (the exact solution, --exact-table), figure, command."""
