#pragma once
// Reader and writer of the initialisation-file format (to be written).
