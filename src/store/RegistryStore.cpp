#include "store/RegistryStore.h"
