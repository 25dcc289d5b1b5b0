#pragma once

/** Initialises libcurl for the whole process, once, before the first easy handle is made.
    Thread-safe; every request path calls it first.
*/
void initialiseCurlOnce();
