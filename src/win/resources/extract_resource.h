#pragma once

// Copies the resource `name` of type `type` from the program's own module into
// `fileName`, creating the file or replacing its content. A failure (no such
// resource, file not creatable, short write) is reported to the user in the
// application's error box; nothing is thrown. True when this call wrote the whole
// file, so that the caller knows whether the file is its own.
bool ExtractResource(const char* name, const char* type, const char* fileName) noexcept;
