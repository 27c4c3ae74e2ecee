// Stands first on the core's include path: every header of Qt's GUI module includes it, so painting or images
// in the core stop the build here.
#error "src/core knows no window: Qt's GUI module belongs to src/forms and ui/"
