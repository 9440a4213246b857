#include "images/media.h"
