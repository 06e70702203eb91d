#pragma once
// The exception library's start and end. The program's start calls InstallExceptionLibrary
// before anything else (tests and tools may too); until then threads are named and walked but no
// exception is caught.
void InstallExceptionLibrary();
void UninstallExceptionLibrary();
bool ExceptionLibraryInstalled();
