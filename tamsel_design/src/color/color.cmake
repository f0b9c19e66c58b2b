# Material colour from a seed: sources of the design package and the tamsel-scheme command.
