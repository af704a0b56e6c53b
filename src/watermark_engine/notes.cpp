#include "watermark_engine/notes.h"

#include <iostream>
#include <string>

namespace tessivo::watermark_engine {

Notes engine_notes;

std::string Notes::banner_text()
{
    std::string text;
    text += "\n";
    text += "Watermark engine, version = ";
    text += VERSION;
    text += "\n";
    text += "Embed and extract with the same engine version\n";
    text += "Run watermark_engine --help for the command line of the engine\n";
    text += "This message only show once. To close it: `watermark_engine.engine_notes.close()`\n";
    text += "            ";
    return text;
}

void Notes::print_notes()
{
    print_notes(std::cout);
}

void Notes::print_notes(std::ostream& out)
{
    // exchange() makes the banner appear once even when two engines are
    // built at the same moment on different threads.
    if (!show_.exchange(false))
        return;
    out << banner_text() << '\n';
    out.flush();
}

void Notes::close() noexcept
{
    show_.store(false);
}

}  // namespace tessivo::watermark_engine
