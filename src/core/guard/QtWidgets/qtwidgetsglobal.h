// Stands first on the core's include path: every widget header includes it, so a widget in the core stops
// the build here.
#error "src/core knows no window: widgets belong to src/forms and ui/"
