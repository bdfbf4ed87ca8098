/* quorvel-wire: the one program of Quorvel that holds a capability (cap_net_raw, given by
 * the package to the group quorvel). quorvel and quorvel-cli start it with one end of a
 * Unix socket pair as its standard output. It opens a packet socket in its own network
 * namespace, which is the caller's, and passes it back with the error number (0 when it
 * opened), then exits. It reads nothing and looks at no argument or variable: the socket
 * receives nothing until the caller, unprivileged, binds it to an interface. */
#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(void) {
  /* Protocol 0: no frame is queued before the caller binds it with its filter in place. */
  const int packet = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
  const int err = packet < 0 ? errno : 0;

  struct iovec data = {(void*)&err, sizeof err};
  union {
    char bytes[CMSG_SPACE(sizeof(int))];
    struct cmsghdr align;
  } control;
  struct msghdr msg;
  memset(&msg, 0, sizeof msg);
  msg.msg_iov = &data;
  msg.msg_iovlen = 1;
  if (packet >= 0) {
    memset(&control, 0, sizeof control);
    msg.msg_control = control.bytes;
    msg.msg_controllen = sizeof control.bytes;
    struct cmsghdr* rights = CMSG_FIRSTHDR(&msg);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(rights), &packet, sizeof packet);
  }
  if (sendmsg(STDOUT_FILENO, &msg, MSG_NOSIGNAL) != (ssize_t)sizeof err) return 2;
  return packet < 0 ? 1 : 0;
}
