// The meeting recorder bar's route: the bar's views over its controller
// (the bar draws no title bar).
import { MeetingBar } from '../../meeting-bar';
import { useWindowPorts } from '../../wiring';

export default function MeetingRecorderPage() {
  const { meetingBar } = useWindowPorts();
  if (!meetingBar) return <section data-page="meeting-recorder" />;
  return <MeetingBar controller={meetingBar} />;
}
