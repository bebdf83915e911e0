#pragma once
// The start-up connection of the console: the data module's database, then the settings, the
// device ports, the start record (-1) and the catalogues into the core context.
class TMainDM;
class TCoreContext;

// 1 connected, 0 schema converted (restart), 2 failure (the reason in the data log).
int ConnectDatabase(TMainDM& dm, TCoreContext& ctx);
