// The place of the product's INI file: the install folder when the file is
// there already, else the user's application-data folder.
#pragma once

// Keeps an INI path whose file exists; otherwise moves it to the
// application-data folder (sub-folder "Brenlow", created when missing).
void ResolveIniLocation(char* iniPath);

// The application-data (or Windows) folder + "Brenlow" + the INI's file name;
// empty when no base folder can be found or the result would not fit.
void IniFallbackPath(char* iniPath);
