#ifndef RUVO_EXPORT_H
#define RUVO_EXPORT_H

// RUVO_API marks what the library exports: built as a shared library, the library hides every
// other symbol, the layers below the public interface included.
#define RUVO_API __attribute__((visibility("default")))

#endif
