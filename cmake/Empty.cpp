// The plug-in targets compile only the framework's wrappers; their own target needs one source.
