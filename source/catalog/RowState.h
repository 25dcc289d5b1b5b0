#pragma once

/** What a product row offers; worked out on demand, never stored. */
enum class RowState
{
    notInstalled = 0,
    upgradable = 1,
    installed = 2
};
