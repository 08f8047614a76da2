"""The service's view for the end-to-end tests: a small client of its own, signed in like a user.

  service_client.py PORT LOG USER PASSWORD has-numbers NUMBER...   every number is a contact
  service_client.py PORT LOG USER PASSWORD group-size NAME COUNT   the group NAME has COUNT members
  service_client.py PORT LOG USER PASSWORD no-group NAME           no group is named NAME
  service_client.py PORT LOG USER PASSWORD group-id NAME           prints the id of the group NAME
  service_client.py PORT LOG USER PASSWORD sender-status NAME      prints the status of sender ID NAME
  service_client.py PORT LOG USER PASSWORD sender-id NAME          prints the record id of sender ID NAME
  service_client.py PORT LOG USER PASSWORD profile NAME STATUS     the user has that name, the company that status
  service_client.py PORT LOG USER PASSWORD sent NUMBER SENDER WORD  a message to NUMBER from SENDER holds WORD
  service_client.py PORT LOG USER PASSWORD scheduled GROUP SENDER WORD TIME
                                                   a message to GROUP from SENDER holding WORD is
                                                   scheduled after today at TIME (HH:MM)
  service_client.py PORT LOG USER PASSWORD top-reference           prints the first top reference of the
                                                   last 30 days' delivery status
  service_client.py PORT LOG USER PASSWORD signs-in                exit 0 when USER signs in, 3 when refused

LOG is the sandbox's log, which names the application key.
"""
import datetime
import json
import re
import sys
import urllib.error
import urllib.parse
import urllib.request

port, log, user, password, what = sys.argv[1:6]
args = sys.argv[6:]
key = re.search(r'^app key: (\S+)', open(log).read(), re.M).group(1)
base = 'http://127.0.0.1:%s/api/app/v1' % port


def call(method, path, body=None, token=None):
    req = urllib.request.Request(base + path, method=method,
                                 data=None if body is None else json.dumps(body).encode())
    req.add_header('Accept', 'application/json')
    req.add_header('Content-Type', 'application/json')
    req.add_header('X-App-Key', key)
    if token:
        req.add_header('Authorization', 'Bearer ' + token)
    with urllib.request.urlopen(req, timeout=10) as answer:
        return json.loads(answer.read() or b'null')


def sign_in():
    return call('POST', '/auth/login', {'username': user, 'password': password,
                                        'device_id': 'e2e-service-check'})['token']


def rows(answer):
    # Lists come bare or under "data".
    return answer.get('data', []) if isinstance(answer, dict) else answer


if what == 'signs-in':
    try:
        sign_in()
    except urllib.error.HTTPError as e:
        sys.exit(3 if 400 <= e.code < 500 else 1)
    sys.exit(0)

token = sign_in()


def groups(name):
    return [g for g in rows(call('GET', '/contact-groups', token=token)) if g.get('name') == name]


if what == 'has-numbers':
    have = {str(c.get('phone_number')) for c in rows(call('GET', '/contacts', token=token))}
    sys.exit(0 if all(n in have for n in args) else 1)
if what == 'group-size':
    found = groups(args[0])
    members = call('GET', '/contact-groups/%s' % found[0]['id'], token=token).get('members') if found else None
    sys.exit(0 if members is not None and len(members) == int(args[1]) else 1)
if what == 'no-group':
    sys.exit(0 if not groups(args[0]) else 1)
if what == 'group-id':
    found = groups(args[0])
    print(found[0]['id'] if found else '')
    sys.exit(0 if found else 1)
if what in ('sender-status', 'sender-id'):
    found = [s for s in rows(call('GET', '/sender-ids', token=token)) if s.get('sender_id') == args[0]]
    print((found[0].get('status', '') if what == 'sender-status' else found[0]['id']) if found else '')
    sys.exit(0 if found else 1)
if what == 'profile':
    profile = call('GET', '/profile', token=token)
    got = (profile.get('name'), (profile.get('customer') or {}).get('status'))
    if got != tuple(args[:2]):
        print('profile: %r, %r' % got, file=sys.stderr)
        sys.exit(1)
    sys.exit(0)
if what == 'sent':
    number, sender, word = args
    query = urllib.parse.urlencode({'page': 1, 'range': 'all', 'search': number})
    found = call('GET', '/sms/history?' + query, token=token).get('data', [])
    sys.exit(0 if any(r.get('phone_number') == number and r.get('sender_id') == sender
                      and word in (r.get('message') or '') for r in found) else 1)
if what == 'scheduled':
    group, sender, word, slot = args
    today = datetime.date.today().isoformat()
    found = rows(call('GET', '/sms/schedule', token=token))
    sys.exit(0 if any(r.get('group_name') == group and r.get('sender_id') == sender
                      and word in (r.get('msg') or '') and str(r.get('sch_date')) > today
                      and str(r.get('sch_time')).startswith(slot) for r in found) else 1)
if what == 'top-reference':
    status = call('GET', '/dashboard/delivery-status?days=30', token=token)
    status = status.get('data', status)
    print(status['top_references'][0]['reference'])
    sys.exit(0)
sys.exit('unknown question: ' + what)
