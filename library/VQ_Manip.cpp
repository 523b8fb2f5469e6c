// VQ_Manip: the library's general family file.
#include "vq_internal.h"

// ===========================================================================
// Panel, control, graph and message helpers
// ===========================================================================



// (end of the panel, control, graph and message helpers)










// ===========================================================================
// Interpolation, units and numeric helpers
// ===========================================================================



// (end of the interpolation, units and numeric helpers)










// ===========================================================================
// File, directory and item-file helpers
// ===========================================================================



// (end of the file, directory and item-file helpers)
