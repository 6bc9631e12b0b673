#include "app/EventLog.h"
