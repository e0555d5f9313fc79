// Where the engine turns a failed allocation into the "Not enough memory"
// report. A build without exceptions (ORVALT_NO_EXCEPTIONS, as for
// WebAssembly, whose C++ runtime has none) cannot catch: there a failed
// allocation ends the module, and the caller starts a new one.
#pragma once

#ifdef ORVALT_NO_EXCEPTIONS
#define ORVALT_TRY if (true)
#define ORVALT_CATCH(declaration) else
#else
#define ORVALT_TRY try
#define ORVALT_CATCH(declaration) catch (declaration)
#endif
