// The settings route "callword".
import { useSearchParams } from 'react-router';

export default function SettingCallwordPage() {
  const [query] = useSearchParams();
  return <section data-page="setting-callword" data-focus={query.get('focus') ?? ''} />;
}
