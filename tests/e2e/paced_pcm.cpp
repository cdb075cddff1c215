// An ALSA playback device that takes samples at the pace of a sound card and writes them to a
// file. ALSA's null device takes them as fast as they come, so a program on it can never be late;
// this one plays `rate` frames a second from the moment it starts, and when the program has not
// delivered the frames that were due it reports an underrun, as a sound card would.
//
// Loaded by ALSA as a plugin: `pcm_type.quorvel_paced { lib "<this library>" }` and
// `pcm.!default { type quorvel_paced file "<path>" }` in the configuration.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

struct PacedDevice {
    snd_pcm_ioplug_t io{};
    int out = -1;   // the file the samples go to
    int timer = -1; // wakes the program once a period has played
    timespec started{};
    bool running = false;
    snd_pcm_uframes_t delivered = 0; // frames the program has written since prepare
};

PacedDevice& device(snd_pcm_ioplug_t* io)
{
    return *static_cast<PacedDevice*>(io->private_data);
}

// Frames the device has played since it started.
snd_pcm_uframes_t framesPlayed(const PacedDevice& d)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double seconds =
        double(now.tv_sec - d.started.tv_sec) + double(now.tv_nsec - d.started.tv_nsec) / 1e9;
    return snd_pcm_uframes_t(seconds * d.io.rate);
}

void armTimer(PacedDevice& d, bool on)
{
    itimerspec period{};
    if (on) {
        const long ns = long(1e9 * double(d.io.period_size) / d.io.rate);
        period.it_interval = {ns / 1'000'000'000, ns % 1'000'000'000};
        period.it_value = period.it_interval;
    }
    timerfd_settime(d.timer, 0, &period, nullptr);
}

int start(snd_pcm_ioplug_t* io)
{
    PacedDevice& d = device(io);
    clock_gettime(CLOCK_MONOTONIC, &d.started);
    d.running = true;
    armTimer(d, true);
    return 0;
}

int stop(snd_pcm_ioplug_t* io)
{
    PacedDevice& d = device(io);
    d.running = false;
    armTimer(d, false);
    return 0;
}

int prepare(snd_pcm_ioplug_t* io)
{
    PacedDevice& d = device(io);
    d.running = false;
    d.delivered = 0;
    armTimer(d, false);
    return 0;
}

snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io)
{
    PacedDevice& d = device(io);
    if (!d.running)
        return 0;
    const snd_pcm_uframes_t played = framesPlayed(d);
    if (played > d.delivered)
        return -EPIPE; // the program was late: the card would have played silence
    return snd_pcm_sframes_t(played % io->buffer_size);
}

snd_pcm_sframes_t transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    PacedDevice& d = device(io);
    const auto* bytes =
        static_cast<const char*>(areas[0].addr) + areas[0].first / 8 + offset * areas[0].step / 8;
    size_t left = size * areas[0].step / 8;
    while (left > 0) {
        const ssize_t n = write(d.out, bytes, left);
        if (n <= 0)
            break;
        bytes += n;
        left -= size_t(n);
    }
    d.delivered += size;
    return snd_pcm_sframes_t(size);
}

int pollRevents(snd_pcm_ioplug_t* io, pollfd* pfd, unsigned int nfds, unsigned short* revents)
{
    uint64_t expirations = 0;
    if (nfds > 0 && (pfd[0].revents & POLLIN))
        (void)!read(device(io).timer, &expirations, sizeof expirations);
    *revents = nfds > 0 && (pfd[0].revents & POLLIN) ? POLLOUT : 0;
    return 0;
}

int close(snd_pcm_ioplug_t* io)
{
    PacedDevice* d = &device(io);
    ::close(d->out);
    ::close(d->timer);
    delete d;
    return 0;
}

snd_pcm_ioplug_callback_t callbacks()
{
    snd_pcm_ioplug_callback_t c{};
    c.start = start;
    c.stop = stop;
    c.pointer = pointer;
    c.transfer = transfer;
    c.close = close;
    c.prepare = prepare;
    c.poll_revents = pollRevents;
    return c;
}
const snd_pcm_ioplug_callback_t kCallbacks = callbacks();

int constrain(snd_pcm_ioplug_t* io)
{
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED,
                                          SND_PCM_ACCESS_MMAP_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE};
    int r = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 2, access);
    if (r >= 0)
        r = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats);
    if (r >= 0)
        r = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2);
    if (r >= 0)
        r = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000);
    if (r >= 0)
        r = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 256, 1 << 16);
    if (r >= 0)
        r = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    return r;
}

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(quorvel_paced)
{
    (void)root;
    const char* path = "/dev/null";
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) < 0)
            continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint"))
            continue;
        if (!strcmp(id, "file") && snd_config_get_string(entry, &path) >= 0)
            continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK)
        return -EINVAL;

    auto* d = new PacedDevice;
    d->out = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    d->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (d->out < 0 || d->timer < 0) {
        const int error = -errno;
        if (d->out >= 0)
            ::close(d->out);
        if (d->timer >= 0)
            ::close(d->timer);
        delete d;
        return error;
    }
    d->io.version = SND_PCM_IOPLUG_VERSION;
    d->io.name = "Quorvel paced file device";
    d->io.callback = &kCallbacks;
    d->io.private_data = d;
    d->io.poll_fd = d->timer;
    d->io.poll_events = POLLIN;
    d->io.mmap_rw = 0;
    int r = snd_pcm_ioplug_create(&d->io, name, stream, mode);
    if (r < 0) {
        ::close(d->out);
        ::close(d->timer);
        delete d;
        return r;
    }
    r = constrain(&d->io);
    if (r < 0) {
        snd_pcm_ioplug_delete(&d->io);
        return r;
    }
    *pcmp = d->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(quorvel_paced);

} // extern "C"
