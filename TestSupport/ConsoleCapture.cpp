#include "TestSupport/ConsoleCapture.h"

#include "TestSupport/TemporaryFolder.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

ConsoleCapture::ConsoleCapture()
{
    std::string pattern = TemporaryBase() + "/velka-console-XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    m_File = mkstemp(path.data());
    if (m_File == -1)
        return;
    unlink(path.data());
    fflush(stdout);
    m_Saved = dup(1);
    dup2(m_File, 1);
}

ConsoleCapture::~ConsoleCapture() { Finish(); }

std::string ConsoleCapture::Finish()
{
    if (m_Saved != -1)
    {
        fflush(stdout);
        dup2(m_Saved, 1);
        close(m_Saved);
        m_Saved = -1;
    }
    if (m_File != -1)
    {
        lseek(m_File, 0, SEEK_SET);
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_File, buffer, sizeof(buffer))) > 0)
            m_Text.append(buffer, static_cast<size_t>(n));
        close(m_File);
        m_File = -1;
    }
    return m_Text;
}
