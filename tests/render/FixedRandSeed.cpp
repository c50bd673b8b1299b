// Preloaded into the reference renders: the engine draws its random seeds from the C library's
// rand(), and the VST3 SDK seeds that from the clock while the module loads. Ignoring srand leaves
// rand() at its default seed, so every render of one input is the same to the bit.
extern "C" __attribute__ ((visibility ("default"))) void srand (unsigned int) {}
