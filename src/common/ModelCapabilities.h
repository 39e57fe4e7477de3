#pragma once

// What a programmer model can do and how it behaves, as named facts. The model
// table fills them; every layer below the application reads them instead of
// comparing model numbers or names, so a new model is one row of that table.

// The bit modes a programmer offers and the rules that map a geometry read back
// to one of them.
enum class BitModeFamily { SingleSocket, FourLane, GangSet, EightLane };

// Which half of a programmer update goes first.
enum class UpdateOrder {
    DataFirst,     // "I" and the data, then the update command
    CommandFirst,  // the update command, then the data without an "I"
};

struct CModelCapabilities {
    int socketCount = 1;
    int socketBase = 0;  // added to a socket number before it is sent
    BitModeFamily bitModeFamily = BitModeFamily::SingleSocket;
    bool updatable = false;  // accepts a programmer update
    UpdateOrder updateOrder = UpdateOrder::DataFirst;
    // Programs only PLDs: no limits, one fuse, and "not supported" from the
    // vector test means no vectors were sent.
    bool pldOnly = false;
    // Answers a vector test it does not know with a code outside the table.
    bool vectorTestRefusedAsCommError = false;
    // Has a local mode to go back to when the program leaves.
    bool returnsToLocalMode = true;
    // Needs a pause after the download command before the data.
    bool pausesAfterDownloadCommand = false;
    // Ends its uploads with ">" alone.
    bool hasShortUploadTrailer = false;
    // Answers the return to local mode over a parallel port, and must be heard.
    bool answersLocalModeOnParallel = false;
};
