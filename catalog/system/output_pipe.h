// The pipe the lines of a search or a list leave through.
#pragma once

namespace quorvel {

// Where `fd` is a pipe, asks for one of 1 MiB, so that the reader takes the lines in large
// pieces: with the default 64 KiB most of the time of a search with many lines went into
// writing them. Nothing happens where it is no pipe or the system allows no larger one.
void WidenOutputPipe(int fd);

}  // namespace quorvel
