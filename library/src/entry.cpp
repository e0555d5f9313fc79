#include "orvalt16.h"
extern "C" int16_t ORVALT(char *, int16_t, char *, int16_t, int16_t) { return -2; }
extern "C" int16_t MYBEEP(void) { return 0; }
extern "C" void ORVALTBEEPHOOK(orvalt_beep_hook, void *) {}
